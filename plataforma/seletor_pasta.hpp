#pragma once
// The system's folder chooser (UI thread only).
#include <string>

class SeletorPasta {
public:
    virtual ~SeletorPasta() = default;
    // Shows the modal chooser over the main window; gives the chosen folder's
    // full path, or an empty text when the user cancels.
    virtual std::string escolherPasta(const std::string& titulo) = 0;
};
