// The tests' stand-in for a Windows BBS, as one hands a caller to a door:
// it accepts the caller's connection on loopback, marks that socket
// inheritable, writes the node's DOOR32.SYS naming it, starts KESTRO.EXE with
// handle inheritance on in the current directory (the game's), and once the
// door has ended writes to the socket again, as a BBS going on with the call
// does: that write reaches the caller only when the door left the socket open.
// With "pipe" it starts the door on one duplex named pipe as standard input
// and output (the same handle, as some BBSes do) and relays between the pipe
// and the caller's socket instead.
//   standin_bbs NODE DOOR32-FILE [pipe]
// It prints the port it listens on, then "door ended <status>" and exits with
// the door's status (9 when it could not play its part).
// Winsock first: windows.h would bring in the old Winsock of its own.
#include <winsock2.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

inline const char BackAtTheBoard[] = "\r\nBack at the stand-in board.\r\n";

int Fail(const char* what) {
    std::printf("standin_bbs: %s failed: %lu\n", what, GetLastError());
    std::fflush(stdout);
    return 9;
}

// One transfer on the overlapped pipe's server end, waited for.
bool PipeTransfer(HANDLE pipe, char* data, DWORD size, DWORD& moved, bool write) {
    OVERLAPPED at{};
    at.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const BOOL ok = write ? WriteFile(pipe, data, size, nullptr, &at)
                          : ReadFile(pipe, data, size, nullptr, &at);
    const bool done = (ok || GetLastError() == ERROR_IO_PENDING) &&
                      GetOverlappedResult(pipe, &at, &moved, TRUE) && moved > 0;
    CloseHandle(at.hEvent);
    return done;
}

// The door's standard input and output: the client end of a duplex pipe,
// inheritable; `server` the end relayed to the caller.
HANDLE DuplexPipe(HANDLE& server) {
    const std::string name =
        "\\\\.\\pipe\\standin-" + std::to_string(static_cast<unsigned long>(GetCurrentProcessId()));
    server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherited, OPEN_EXISTING, 0,
                       nullptr);
}

} // namespace

int main(int argc, char** argv) {
    const bool onPipe = argc == 4 && std::string(argv[3]) == "pipe";
    if (argc != 3 && !onPipe) {
        std::printf("usage: standin_bbs NODE DOOR32-FILE [pipe]\n");
        return 9;
    }
    const std::string node = argv[1];
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return Fail("WSAStartup");
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return Fail("socket");
    // Only the caller's socket goes to the door.
    SetHandleInformation(reinterpret_cast<HANDLE>(listener), HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return Fail("listen");
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait{30, 0};
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) return Fail("waiting for the caller");
    SOCKET caller = accept(listener, nullptr, nullptr);
    if (caller == INVALID_SOCKET) return Fail("accept");
    closesocket(listener);
    if (!SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT,
                              HANDLE_FLAG_INHERIT))
        return Fail("making the socket inheritable");

    const std::string file = argv[2];
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) CreateDirectoryA(file.substr(0, slash).c_str(), nullptr);
    const std::string door32 = "2\r\n" + std::to_string(static_cast<unsigned long long>(caller)) +
                               "\r\n38400\r\nStand-in BBS\r\n1\r\nTest Er\r\nTester\r\n10\r\n60\r\n"
                               "1\r\n" +
                               node + "\r\n";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(door32.data(), 1, door32.size(), out) != door32.size() ||
        std::fclose(out) != 0)
        return Fail("writing DOOR32.SYS");

    std::string command = "KESTRO.EXE " + node;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE server = INVALID_HANDLE_VALUE;
    std::thread toCaller;
    if (onPipe) {
        SetHandleInformation(reinterpret_cast<HANDLE>(caller), HANDLE_FLAG_INHERIT, 0);
        const HANDLE client = DuplexPipe(server);
        if (client == INVALID_HANDLE_VALUE) return Fail("making the duplex pipe");
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = client;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::thread([caller, server] {
            char buffer[4096];
            DWORD moved = 0;
            for (int got; (got = recv(caller, buffer, sizeof buffer, 0)) > 0;)
                if (!PipeTransfer(server, buffer, static_cast<DWORD>(got), moved, true)) return;
        }).detach();
        toCaller = std::thread([caller, server] {
            char buffer[4096];
            DWORD moved = 0;
            while (PipeTransfer(server, buffer, sizeof buffer, moved, false))
                if (send(caller, buffer, static_cast<int>(moved), 0) <= 0) return;
        });
    }
    PROCESS_INFORMATION door{};
    if (!CreateProcessA("KESTRO.EXE", command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &door))
        return Fail("starting KESTRO.EXE");
    if (onPipe) CloseHandle(startup.hStdInput);
    WaitForSingleObject(door.hProcess, INFINITE);
    // What the door wrote last reaches the caller before the board's words:
    // the pipe's end, once the door's handle is gone, ends the relay.
    if (onPipe) toCaller.join();
    DWORD status = 9;
    GetExitCodeProcess(door.hProcess, &status);
    CloseHandle(door.hThread);
    CloseHandle(door.hProcess);

    send(caller, BackAtTheBoard, sizeof BackAtTheBoard - 1, 0);
    shutdown(caller, SD_SEND);
    closesocket(caller);
    std::printf("door ended %lu\n", status);
    std::fflush(stdout);
    WSACleanup();
    return static_cast<int>(status);
}
