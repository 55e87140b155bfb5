#pragma once
// Serialises extension queries, and with them the pass and SetErrorText.
// Forwarders never take it. Both forms are constant-initialised, so the lock
// needs no code at load and adds no DLL dependency.

#ifdef _WIN32
#  include <windows.h>

class QueryLock {
public:
    QueryLock() { AcquireSRWLockExclusive(&lock_); }
    ~QueryLock() { ReleaseSRWLockExclusive(&lock_); }
    QueryLock(const QueryLock&) = delete;
    QueryLock& operator=(const QueryLock&) = delete;

private:
    static SRWLOCK lock_;
};

#else
#  include <mutex>

class QueryLock {
public:
    QueryLock() { mutex_.lock(); }
    ~QueryLock() { mutex_.unlock(); }
    QueryLock(const QueryLock&) = delete;
    QueryLock& operator=(const QueryLock&) = delete;

private:
    static std::mutex mutex_;
};

#endif
