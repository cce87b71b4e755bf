/*
 * Closes the descriptor held, if any, before taking another.
 */
#include "platform/fd.h"

#include <unistd.h>

namespace platform {

void Fd::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

}
