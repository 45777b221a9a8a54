#pragma once

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <string>

// Shared set-up of the HTTP benchmarks: a local nginx with a fixed small JSON answer, wrk on one
// connection as the reference, and alternating rounds whose median ratio is the figure.
namespace quillmar::bench {

// nginx on a loopback port with the benchmark's configuration (a fixed small JSON answer),
// stopped with the object.
class Nginx {
public:
    bool start();
    ~Nginx();
    std::string url() const;

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    int m_port = 0;
};

struct NginxBenchOptions {
    int requests = 20000;
    double minRatio = 0;
    int rounds = 5;
    bool withWrk = true;
};

// --requests N, --rounds K, --min-ratio R, --without-wrk (for profiling our side alone).
NginxBenchOptions parseNginxBenchOptions(int argc, char* argv[]);

// Our side: sequential requests to url, the achieved rate in requests per second (0 on failure).
using RateFunction = std::function<QCoro::Task<double>(std::string url, int requests)>;

// Starts nginx, measures ours and wrk -t1 -c1 in alternating rounds, prints each round and the
// median ratio under the label, and stops nginx. 0, or 1 on failure or below --min-ratio.
QCoro::Task<int> compareWithWrk(NginxBenchOptions options, std::string label, RateFunction ours);

// Runs compareWithWrk on a Qt event loop and returns its exit status.
int runNginxBench(int argc, char* argv[], std::string label,
                  const std::function<RateFunction()>& makeRateFunction);

}  // namespace quillmar::bench
