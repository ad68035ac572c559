#pragma once
// The record of one visit's game, handed from phase to phase and never stored.
#include <array>
#include <cstdint>
#include <string>

struct GameState {
    std::string MailFileName;
    std::string RivalName;
    int16_t RivalSex = 0;
    std::string MonsterName;
    int16_t Damage = 0;
    int32_t GoldPrize = 0;
    int16_t SkillPrize = 0;
    int16_t ExperiencePrize = 0;
    int16_t HitpointPrize = 0;
    std::array<std::string, 5> PuzzleWords; // slots 1..5 are indices 0..4
    int16_t WordCount = 0;
    std::string CardLetter;
    std::string PuzzleLine1;
    std::string PuzzleLine2;
    int16_t LineCount = 0;
    std::string TurnerName;
    std::string ChosenLetters;
    bool Solved = false;
};

// A refusal and a loss by time end the game before its outcome: thrown
// there, it unwinds to the visit, which returns the caller to the host as it
// does after the outcome. The game stands below the visit and never calls it.
struct GameOver {};
