// What the worker threads need from the user interface. The main window implements it on the UI
// thread (blocking where a worker must wait for the user); tests implement it with fakes. No
// worker touches a widget in any other way.
#pragma once

#include <string>

class TUiBridge {
public:
    virtual ~TUiBridge() = default;

    // Shows a message box and waits until the user closes it. Returns the Windows button code
    // (IDOK, IDCANCEL).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags)
        = 0;
};

// The bridge in use, or null (then boxes only go to standard error and answer IDCANCEL).
void SetUiBridge(TUiBridge* bridge);
TUiBridge* UiBridge();
