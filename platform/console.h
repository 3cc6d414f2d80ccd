// The PC text console: an 80x25 window (columns 1-80, rows 1-25) on text
// memory, the cursor in the BIOS data area, and the local keyboard read
// from the BIOS keyboard buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Attaches the console to the machine's screen; runs once at program start.
void ConsoleStart();

// Writes bytes at the cursor in the current colour. The cursor advances and
// wraps after column 80; writing past the end of row 25 scrolls the screen
// up one line. CR, LF and backspace (8) move the cursor; 7 sounds the bell.
void ConsoleWrite(const char* bytes, size_t count);
void ConsoleWriteChar(char c);
inline void ConsoleWriteText(const char* s) {
  ConsoleWrite(s, __builtin_strlen(s));
}
void ConsoleWriteLine(const char* s);  // the text, then CR LF

void ConsoleSetForeground(uint8_t fore);  // 0-15; 16 and above add blink
void ConsoleSetBackground(uint8_t back);  // 0-7
// The whole attribute byte of the text written next.
uint8_t ConsoleAttribute();
void ConsoleSetAttribute(uint8_t attribute);

// Moves the cursor; a position outside the window is ignored.
void ConsoleGotoXY(uint8_t col, uint8_t row);
uint8_t ConsoleWhereX();
uint8_t ConsoleWhereY();

void ConsoleClearScreen();  // blanks in the current colour, cursor to 1, 1
void ConsoleClearToEol();

// Local keyboard, as the BIOS hands keys out: an extended key reads as 0,
// then its scan code.
bool ConsoleKeyPressed();
uint8_t ConsoleReadKey();
// True once after the console found the keyboard buffer's head or tail odd
// or outside its slots and emptied the buffer, as the BIOS starts a fresh
// one; `head` and `tail` receive the values it found.
bool ConsoleKeyboardRepaired(uint16_t* head, uint16_t* tail);

// Pauses for a number of milliseconds.
void ConsoleDelay(uint16_t ms);
