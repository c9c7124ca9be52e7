// What one of our own readers of the mesh library's formats made of a file.
// They take the common files whose mesh they give exactly as the library
// would (the same vertices, faces and order, joined the same way) and leave
// every other file to the library, which keeps its own verdict on it.
#pragma once

enum class OwnReading { Read, Refused, LeftToLibrary };
