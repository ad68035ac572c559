/*
 * A detached thread appends what it reads to a shared buffer that TakeBytes empties; one lock
 * covers bytes, end flag and event, so no signal is lost between them.
 */
#include "platform/windows/reader.h"

#include <thread>

std::shared_ptr<ByteStream> StartReading(HANDLE from) {
    auto stream = std::make_shared<ByteStream>();
    // The captured shared_ptr keeps the stream alive for the thread after the caller drops its
    // own.
    std::thread([stream, from] {
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            const bool read = ReadFile(from, buffer, sizeof buffer, &got, nullptr) != 0;
            // Locked only after ReadFile returns, so a blocked read never holds up TakeBytes.
            std::lock_guard<std::mutex> hold(stream->lock);
            if (!read || got == 0) {
                stream->ended = true;
                SetEvent(stream->ready);
                return;
            }
            stream->bytes.append(buffer, got);
            SetEvent(stream->ready);
        }
    }).detach();
    return stream;
}

std::string TakeBytes(ByteStream& stream, bool& ended) {
    std::lock_guard<std::mutex> hold(stream.lock);
    std::string taken;
    taken.swap(stream.bytes);
    ended = stream.ended;
    // Signalled again by the next bytes; an ended stream stays signalled.
    if (!ended) ResetEvent(stream.ready);
    return taken;
}
