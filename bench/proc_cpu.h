// CPU time of a running process, from /proc, for the window benchmarks.
#pragma once
#include <dirent.h>

#include <fstream>
#include <string>

// All of the process's threads so far, in nanoseconds; -1 if it cannot be
// read. pid may be "self".
inline double process_cpu_ns(const std::string &pid)
{
    std::string dir = "/proc/" + pid + "/task";
    DIR *d = opendir(dir.c_str());
    if (!d)
        return -1;
    double sum = 0;
    while (dirent *t = readdir(d)) {
        if (t->d_name[0] == '.')
            continue;
        std::ifstream f(dir + "/" + t->d_name + "/schedstat");
        double run = 0;
        if (f >> run)
            sum += run;
    }
    closedir(d);
    return sum;
}
