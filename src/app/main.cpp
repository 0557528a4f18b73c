/*
 * Defines the program's entry point, which creates and runs App.
 */
#include "app/app.h"

wxIMPLEMENT_APP(sonvela::app::App);
