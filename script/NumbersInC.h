#pragma once

#include <clocale>
#include <locale.h>

// Numbers written and read as C and Lua's own interpreter do ("1.5"), on this thread while the
// object lives, whatever locale the program took (QCoreApplication takes the user's, which may
// write "1,5"). The program's locale and other threads are left as they are.
class NumbersInC
{
public:
    NumbersInC()
    {
        const locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
        if (base == locale_t{})
            return;
        m_locale = ::newlocale(LC_NUMERIC_MASK, "C", base);
        if (m_locale == locale_t{}) {
            ::freelocale(base); // newlocale takes it only when it succeeds
            return;
        }
        m_previous = ::uselocale(m_locale);
    }
    ~NumbersInC()
    {
        if (m_locale == locale_t{})
            return;
        ::uselocale(m_previous);
        ::freelocale(m_locale);
    }
    NumbersInC(const NumbersInC &) = delete;
    NumbersInC &operator=(const NumbersInC &) = delete;

private:
    locale_t m_locale{};
    locale_t m_previous{};
};
