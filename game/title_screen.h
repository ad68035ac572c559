#pragma once
// What every screen of the visit shares: the sysop's status row and the title.
void DrawStatusRow();
void DrawTitleScreen();
