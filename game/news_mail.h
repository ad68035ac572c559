#pragma once
// The game's traces in the host's files: the daily news and the prize mail.
#include <cstdint>
#include <string>

// The caller's host mail file; the one place its name is built.
std::string MailFileNameFor(int16_t callerNumber);
void AppendNews(bool solved);
void MailPrizes();
