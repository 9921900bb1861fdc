#pragma once

class TWin_Main;
class TWin_Splash;
class TWin_About;

// The program's three windows, set by the start-up as it creates each one. The application
// object owns the windows; these only find them (the Help menu finds the About window here).
extern TWin_Main* Win_Main;
extern TWin_Splash* Win_Splash;
extern TWin_About* Win_About;
