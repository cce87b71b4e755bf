/* Writes each argument on a line of its own, between angle brackets, to standard output. */
#include <stdio.h>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        printf("<%s>\n", argv[i]);
    return 0;
}
