#pragma once

class TWin_Main;
class TWin_Splash;
class TWin_About;

// The program's three windows, each set when it is made and cleared when it goes.
extern TWin_Main* Win_Main;
extern TWin_Splash* Win_Splash;
extern TWin_About* Win_About;
