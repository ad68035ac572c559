#pragma once
// The game's traces in the host's files: the daily news and the prize mail.
void AppendNews(bool solved);
void MailPrizes();
