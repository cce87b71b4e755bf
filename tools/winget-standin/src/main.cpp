#include <cstdio>

int main()
{
    std::fputs("No package found matching input criteria.\n", stdout);
    return 0;
}
