#pragma once
// A pipe or a file read on a thread of its own. No Windows wait takes an
// anonymous pipe, and a pipe cannot be asked how much it holds everywhere
// (wine's pipes from the Linux side refuse PeekNamedPipe): the thread's
// blocking reads fill a buffer and signal an event every wait can take. The
// thread is never joined: a read of a pipe cannot be called off, and the
// process's end takes the thread with it.
#include <memory>
#include <mutex>
#include <string>

#include "platform/windows/api.h"

struct ByteStream {
    std::mutex lock;
    std::string bytes;
    bool ended = false; // the end of the stream, or a read that failed
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

std::shared_ptr<ByteStream> StartReading(HANDLE from);
// What has come since the last take, and whether the stream has ended.
std::string TakeBytes(ByteStream& stream, bool& ended);
