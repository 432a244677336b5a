#pragma once

// Keeps the X errors of the framework's own display connection away from the
// host. Xlib has one error handler per process, and a plug-in's framework
// opens a connection of its own but, outside a standalone application,
// installs no handler for it: an error on it (a request for a window the
// host has destroyed before closing the editor, which the framework's own
// close and its focus and configure handling make) reaches the host's
// handler, and a GTK host's handler ends the process on any error it did not
// expect (Ardour quit with BadWindow). The handler installed here swallows
// the errors of the framework's connection and hands every other one to the
// handler it found, so the host's own errors reach the host as before.
//
// Installed with the first editor and kept until the framework closes its
// connection: the requests that fail are made after an editor is deleted
// (the framework destroys the editor's window after it), and their errors
// arrive later still. Message thread.
class XErrorsKeptFromHost
{
public:
    // Does nothing in a standalone application, where the framework has a
    // handler of its own, or without an X display.
    static void keepWhileFrameworkDisplayIsOpen();
};
