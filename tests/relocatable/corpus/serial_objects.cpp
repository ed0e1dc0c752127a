/* A class with virtual methods and a global object that a constructor
   builds from the addresses of its IO registers, as the Arduino core's
   HardwareSerial: the constructor's arguments are data addresses, the
   object's vtable pointer a RAM address in the initialiser, the
   vtable's entries code addresses, and the table of constructors walked
   by the start-up code a list of code addresses. */
#include "serial.h"

#include <stdint.h>

/* What a call of a pure virtual method runs (the Arduino core has its
   own); without -O only the vtable of Print refers to it. */
extern "C" void __cxa_pure_virtual(void) { halt(); }

class Print {
 public:
  virtual void write(uint8_t c) = 0;
  virtual void flush() {}
  void print(const char* s) {
    while (*s) write(static_cast<uint8_t>(*s++));
    flush();
  }
  void print_P(const char* s) {
    for (char c; (c = static_cast<char>(pgm_read_byte(s))) != 0; ++s) write(static_cast<uint8_t>(c));
  }
};

class Uart : public Print {
 public:
  Uart(volatile uint8_t* status, volatile uint8_t* control, volatile uint8_t* data)
      : status_(status), control_(control), data_(data) {
    serial_init();
  }
  void write(uint8_t c) override {
    while (!(*status_ & _BV(SERIAL_READY))) {
    }
    *data_ = c;
    ++written;
  }
  volatile uint8_t* const status_;
  volatile uint8_t* const control_;
  volatile uint8_t* const data_;
  uint16_t written = 0;
};

/* Prints each byte as two hex digits: a second class behind the same base. */
class Hex : public Print {
 public:
  explicit Hex(Print& to) : to_(to) {}
  void write(uint8_t c) override {
    static const char digits[] = "0123456789abcdef";
    to_.write(static_cast<uint8_t>(digits[c >> 4]));
    to_.write(static_cast<uint8_t>(digits[c & 15]));
  }
  void flush() override { to_.write('\n'); }
  Print& to_;
};

Uart uart(&SERIAL_STATUS, &SERIAL_CONTROL, &SERIAL_DATA);
Hex hex(uart);

static const char greeting[] PROGMEM = "from flash\n";

int main(void) {
  Print* outputs[] = {&uart, &hex};
  for (Print* p : outputs) p->print("x");
  uart.print("\n");
  uart.print_P(greeting);
  hex.print("ok");
  uart.print(uart.written > 20 ? "many\n" : "few\n");
  halt();
}
