#pragma once
// Finding bytes in a page fast (the C library's search, not a byte at a
// time): the viewer scans pages of tens of megabytes on the windows' thread.
#include <QByteArray>

#include <cstring>

// Where text stands in [from, to) of s (to < 0: the end), or -1.
inline int findBytes(const QByteArray &s, const char *text, int from, int to = -1)
{
    if (to < 0 || to > s.size())
        to = s.size();
    const size_t size = strlen(text);
    if (from < 0 || to <= from || size_t(to - from) < size)
        return -1;
    const void *at = memmem(s.constData() + from, size_t(to - from), text, size);
    return at ? int(static_cast<const char *>(at) - s.constData()) : -1;
}

// Whether s holds the byte c.
inline bool holdsByte(const QByteArray &s, char c)
{
    return !s.isEmpty() && memchr(s.constData(), c, size_t(s.size())) != nullptr;
}
