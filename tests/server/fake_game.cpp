// A stand-in for the game: writes its argument vector, one per line, to
// "args.txt" in its own folder. Handed the relay server's connection for
// it, it waits while a file "late" is there (up to a minute), then passes
// the connection on to the test through the socket "host.sock" there, or,
// with no such socket, ends without using it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hand_over.hpp"
#include "zarv/mail/host_connection.hpp"

namespace {

bool handOver(const std::string& folder, int connection) {
    const std::string path = folder + "host.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    const bool sent = relaytest::sendDescriptor(s, connection);
    close(s);
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/') + 1);
    std::string tmp = path + "args.tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return 1;
    for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    if (std::rename(tmp.c_str(), (path + "args.txt").c_str()) != 0) return 1;
    const char* connection = std::getenv(HOST_CONNECTION_VARIABLE);
    if (!connection) return 0;
    for (int i = 0; i < 6000 && access((path + "late").c_str(), F_OK) == 0; ++i) usleep(10000);
    if (access((path + "host.sock").c_str(), F_OK) == 0) return handOver(path, std::atoi(connection)) ? 0 : 1;
    return 0;
}
