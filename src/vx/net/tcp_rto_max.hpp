// The socket option that caps the pause between resends, where system headers lack it.
#pragma once

#include <netinet/tcp.h>

// Linux 6.15's cap on the pause between resends; older headers lack it.
#ifndef TCP_RTO_MAX_MS
#define TCP_RTO_MAX_MS 44
#endif
