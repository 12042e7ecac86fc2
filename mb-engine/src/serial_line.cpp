// Raw serial line settings through termios2, so a baud rate without a B-constant works too.
// Kept apart from <termios.h>, whose struct termios clashes with the kernel's.
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

#include "mb/engine/profile.hpp"

namespace mb::engine {

int configure_serial_line(int fd, const LineSettings& line) {
  struct termios2 tio {};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
  tio.c_iflag = 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = CLOCAL | CREAD | BOTHER | (BOTHER << IBSHIFT);
  switch (line.data_bits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
  }
  if (line.parity == Parity::Even) tio.c_cflag |= PARENB;
  if (line.parity == Parity::Odd) tio.c_cflag |= PARENB | PARODD;
  if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
  tio.c_ispeed = line.baud;
  tio.c_ospeed = line.baud;
  // VMIN 1: with O_NONBLOCK an empty line then reads as EAGAIN (so Asio waits for data), where
  // VMIN 0 would read as 0 bytes, which looks like the end of the stream.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

}  // namespace mb::engine
