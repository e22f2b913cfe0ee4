#pragma once
// Whether the left mouse button is held right now. A drag request from the
// page arrives some time after the press; a quick click may be over by
// then, and a window-manager move started without the button held would
// follow the pointer until the next click.
namespace qt {

// Asks the X server for the pointer's real state; elsewhere, the state of
// the last mouse event the application saw.
bool botaoEsquerdoPreso();

}  // namespace qt
