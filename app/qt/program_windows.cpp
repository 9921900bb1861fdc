/*
 * Each stays null until the start-up has built its window.
 */
#include "app/qt/program_windows.h"

TWin_Main* Win_Main = nullptr;
TWin_Splash* Win_Splash = nullptr;
TWin_About* Win_About = nullptr;
