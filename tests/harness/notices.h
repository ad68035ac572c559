#pragma once
// The change notices waiting on an inotify descriptor, read to the last and
// handed one by one to `take`.
#include <sys/inotify.h>
#include <unistd.h>

template <typename Take> void TakeNotices(int fd, Take take) {
    alignas(inotify_event) char events[16384];
    ssize_t n;
    while ((n = read(fd, events, sizeof events)) > 0)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            take(*event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
}
