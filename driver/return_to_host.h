#pragma once
// The single normal end of every visit.
[[noreturn]] void ReturnToHost();
