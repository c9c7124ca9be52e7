// The objects the side-by-side programs draw, in the view they draw them:
// teapot (the welded Newell teapot), torusN (a torus of about N triangles,
// 4 to 64000), sphereN (a sphere of about N triangles, 8 to 16 million) or
// an object file, filling the height of a 1920 x 1080 screen's view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/state.h"

// None: the object could not be made or read (said on stderr).
std::unique_ptr<AppState> MakeBenchApp(const std::string& object, int mode);

// Seconds on the steady clock, and the median of a run's figures (0 for none).
double Seconds();
double Median(std::vector<double> v);
