// The sysop's status line on rows 24-25, written straight into text memory.
#include "doorkit/status_line.h"

uint8_t StatusPage = 1;
Text<78> StatusTop[10];
Text<78> StatusBottom[10];

void StatusLineInit() { StatusPage = 1; }
void StatusLine() {}
void SetStatusPage(uint8_t page) { StatusPage = page; }
void BuildStatusPages() {}
