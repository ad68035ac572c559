#include "services/daily_record.h"

#include <cstdlib>
#include <string>

#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "services/caller.h"
#include "services/file_lock.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

std::string EncodeDay(int32_t day) {
    auto u = static_cast<uint32_t>(day);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return bytes;
}

int32_t DecodeDay(const std::string& bytes) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[static_cast<size_t>(i)]))
             << (8 * i);
    return static_cast<int32_t>(u);
}

int64_t CallerRecord() {
    return static_cast<int64_t>(Caller.CallerNumber) + 1;
}

} // namespace

int32_t DayNumber(int year, int month, int day) {
    return static_cast<int32_t>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
}

int32_t TodayNumber() {
    std::string date = Os().DateText(); // MM-DD-YYYY
    auto piece = [&](size_t at, size_t length) {
        return std::atoi(Strip(date.substr(at, length)).c_str());
    };
    return DayNumber(piece(date.size() - 4, 4), piece(0, 2), piece(3, 2));
}

DailyTest ReadDailyRecord() {
    // Spelled as the write spells it: the markers of two spellings would both
    // be created by two nodes that found neither, and both would go ahead.
    std::string file = HostPath(HostFile::DailyRecord);
    LockFile(file);
    DailyTest test{DecodeDay(ReadRecord(file, DayRecordSize, CallerRecord())), TodayNumber()};
    // Only a missing file, or a record past its end, reads as day 0: the
    // file is looked for then alone, which on a share keeps the hold short.
    if (test.LastPlayDay == 0 && FileSize(file) < 0) AppendToFile(file, "");
    UnlockFile(file);
    ThisRun.DayOnRecord = test.LastPlayDay;
    return test;
}

void WriteDailyRecord() {
    const int32_t today = TodayNumber();
    // Today already on record by this run (read so, or written with the
    // board): the same bytes again would cost every node waiting for the
    // record one more turn of the lock.
    if (ThisRun.DayOnRecord == today) return;
    std::string file = HostPath(HostFile::DailyRecord);
    LockFile(file);
    WriteRecord(file, DayRecordSize, CallerRecord(), EncodeDay(today));
    UnlockFile(file);
    ThisRun.DayOnRecord = today;
}

void CreateDailyFile() {
    std::string file = HostPath(HostFile::DailyRecord);
    std::string records;
    for (int i = 0; i < InstalledDays; ++i)
        records += EncodeDay(FirstDay);
    // Records beyond the 500th stay as they are.
    int64_t size = FileSize(file);
    if (size > static_cast<int64_t>(records.size())) {
        std::string old = ReadWholeFile(file);
        records += old.substr(records.size());
    }
    ReplaceFile(file, records);
}
