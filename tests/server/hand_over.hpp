// How the test relay's fake game hands the connection the relay made for
// it on to the test: one byte with the descriptor, over a local socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

namespace relaytest {

// The byte, and room for one descriptor beside it.
struct HandOverMessage {
    char byte = 'c';
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    HandOverMessage() {
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    HandOverMessage(const HandOverMessage&) = delete;
    HandOverMessage& operator=(const HandOverMessage&) = delete;
};

inline bool sendDescriptor(int socket, int descriptor) {
    HandOverMessage m;
    cmsghdr* c = CMSG_FIRSTHDR(&m.message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
    return ::sendmsg(socket, &m.message, 0) == 1;
}

// The descriptor (close-on-exec), or -1 when none comes within timeoutMs.
inline int receiveDescriptor(int socket, int timeoutMs) {
    HandOverMessage m;
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1 || ::recvmsg(socket, &m.message, MSG_CMSG_CLOEXEC) != 1) return -1;
    cmsghdr* c = CMSG_FIRSTHDR(&m.message);
    if (!c || c->cmsg_type != SCM_RIGHTS || c->cmsg_len != CMSG_LEN(sizeof(int))) return -1;
    int descriptor;
    std::memcpy(&descriptor, CMSG_DATA(c), sizeof descriptor);
    return descriptor;
}

}  // namespace relaytest
