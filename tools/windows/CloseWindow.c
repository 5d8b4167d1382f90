/* Asks one top-level window, found by its title, to close the way its close
   button does. Closing every window of the process instead (as taskkill
   does) would also close the framework's hidden message window, after which
   the application can no longer hear its own quit request. */
#include <windows.h>
#include <stdio.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: close-window TITLE\n");
        return 2;
    }
    HWND window = FindWindowA (NULL, argv[1]);
    if (window == NULL)
    {
        fprintf (stderr, "no window titled \"%s\"\n", argv[1]);
        return 1;
    }
    return PostMessageA (window, WM_CLOSE, 0, 0) ? 0 : 1;
}
