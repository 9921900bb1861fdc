#include "app/main.h"

// The settings kept between runs (the path, the placement and the window's position) are
// read here while the window is built and written here when it closes. Nothing is stored yet.

void TWin_Main::LoadSettings()
{
}

void TWin_Main::SaveSettings()
{
}
