// The application object: starts the main dialog and ends the program when it closes.
#pragma once

class CZentavoImageDecodeApp {
public:
    // Needs a QApplication. Shows the main dialog modally and, once it has closed, returns
    // false: the program then ends without running an event loop of its own. The command line
    // is not read; several copies of the program may run side by side.
    bool InitInstance();
};

// The one application object of the process.
extern CZentavoImageDecodeApp theApp;
