/* Acme Widget's stand-in setup program. Its last two arguments are a file
   to write and the working folder (a language option may stand in front);
   it writes there its whole command line, that folder, its current folder
   and the files in it with their sizes, then ends with 0. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
    (void)instance;
    (void)previous;
    (void)show;
    if (__argc < 3) return 2;
    FILE* out = fopen(__argv[__argc - 2], "wb");
    if (!out) return 3;
    char folder[MAX_PATH];
    GetCurrentDirectoryA(sizeof folder, folder);
    fprintf(out, "command_line\t%s\nsource\t%s\ncwd\t%s\n", command_line, __argv[__argc - 1], folder);
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA("*", &entry);
    if (listing != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                fprintf(out, "file\t%s\t%lu\n", entry.cFileName, (unsigned long)entry.nFileSizeLow);
        } while (FindNextFileA(listing, &entry));
        FindClose(listing);
    }
    fclose(out);
    return 0;
}
