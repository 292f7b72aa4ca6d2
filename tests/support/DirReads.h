#pragma once
// Counts the directory reads the calling thread makes while a Scope lives: folders opened
// and entries asked for, through the C library's functions interposed in the test program
// (link DirReads.cpp into it). A count of work, where a time would depend on the machine.
// While a Reversed lives, each folder the calling thread lists gives its entries in the
// reverse of the file system's own order, so that a listing that keeps that order shows it
// on any file system.

namespace dirreads
{
struct Counts
{
    long opened = 0;    // opendir, fdopendir
    long entries = 0;   // readdir, the last call of each listing (the end) included
};

class Scope
{
public:
    Scope() noexcept;
    ~Scope() noexcept;
    Counts counts() const noexcept;
};

class Reversed
{
public:
    Reversed() noexcept;
    ~Reversed() noexcept;
};
} // namespace dirreads
