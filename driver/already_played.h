/*
 * Declares a closing screen; code placed after its call never runs.
 */
#pragma once
[[noreturn]] void AlreadyPlayedScreen();
