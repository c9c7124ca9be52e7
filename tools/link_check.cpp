// An empty program: linking it with every object of one library shows
// that the library needs nothing above the folders it names.
int main() { return 0; }
