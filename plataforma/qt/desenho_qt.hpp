#pragma once
// How the window draws the web view: through OpenGL, or in software when
// the machine has no graphics device and OpenGL would only be emulated on
// the CPU (virtual machines, remote sessions, a headless X server).
namespace qt {

// Must run before the application object exists.
void escolherDesenho();

}  // namespace qt
