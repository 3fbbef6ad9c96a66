// A stand-in quib.exe for the console test of quib.com: a GUI program that writes Italian
// text as UTF-8 bytes to standard output, as quib.exe does, and exits with 7.
#include <cstdio>

int main()
{
    std::fputs("N\xc2\xb0"
               "033 \xc3\xa8 gi\xc3\xa0\n",
               stdout);
    std::fflush(stdout);
    return 7;
}
