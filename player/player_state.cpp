// The record the player's files share.
#include "player/player_state.h"

#include "text_codes.h"

PlayerRecord Player = {};

void ResetPlayerFlags() {
  Player.AnswerGiven = false;
  Player.NewPrompt = false;
  Player.NoteShown = false;
  Player.StuffEnters = false;
  Player.YesNoPrompt = false;
  Player.BottomLineDrawn = false;
}

void ResetPlayer() {
  Player = PlayerRecord{};
  Player.TextColor = doorkit::Color{kBlack, kLightGrey, 0};
}
