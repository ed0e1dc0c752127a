/* Runs a flash image in simavr for a fixed number of cycles and prints
 * every write to an IO register, in order, one line each: the data address
 * and the value, in hex. SREG and the stack pointer are left out: their
 * values follow the instructions themselves, not what the program does to
 * its peripherals.
 *
 * usage: iowrites MCU FREQUENCY IMAGE.hex CYCLES
 *
 * The last line is "end <state> <cycles>": "done" when the program stopped
 * (sleep with interrupts off), "crashed" when simavr found it going wrong,
 * "limit" when the cycles ran out.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>

typedef struct {
    avr_io_write_t original;
    void *param;
} chained_write;

static chained_write chain[MAX_IOs];

static void record_write(avr_t *avr, avr_io_addr_t addr, uint8_t value, void *param)
{
    chained_write *next = param;
    printf("%04X %02X\n", (unsigned)addr, (unsigned)value);
    if (next->original) {
        next->original(avr, addr, value, next->param);
    } else {
        avr->data[addr] = value;
    }
}

static void no_sleep(avr_t *avr, avr_cycle_count_t how_long)
{
    (void)avr;
    (void)how_long;
}

/* Reads an Intel hex file into the flash. simavr's own reader leaks its
 * chunk list, which the sanitizer build would report. */
static int load(avr_t *avr, const char *path)
{
    FILE *file = fopen(path, "r");
    if (!file) {
        fprintf(stderr, "iowrites: %s: cannot open\n", path);
        return 0;
    }
    uint32_t flash_size = avr->flashend + 1;
    uint8_t *image = malloc(flash_size);
    memset(image, 0xFF, flash_size);
    uint32_t base = 0, low = UINT32_MAX, high = 0;
    char line[600];
    int ok = 1, ended = 0;
    while (ok && !ended && fgets(line, sizeof line, file)) {
        unsigned count, offset, type, byte, sum = 0;
        if (line[0] != ':' || sscanf(line + 1, "%2x%4x%2x", &count, &offset, &type) != 3
            || strlen(line) < 11 + 2 * count) {
            ok = 0;
            break;
        }
        uint8_t data[256];
        for (unsigned i = 0; i < count + 5 && ok; i++) {
            ok = sscanf(line + 1 + 2 * i, "%2x", &byte) == 1;
            sum += byte;
            if (i >= 4 && i < count + 4) {
                data[i - 4] = (uint8_t)byte;
            }
        }
        ok = ok && (sum & 0xFF) == 0;
        if (!ok) {
            break;
        }
        if (type == 0) {
            for (unsigned i = 0; i < count && ok; i++) {
                uint32_t address = base + offset + i;
                ok = address < flash_size;
                if (ok) {
                    image[address] = data[i];
                    low = address < low ? address : low;
                    high = address > high ? address : high;
                }
            }
        } else if (type == 1) {
            ended = 1;
        } else if (type == 2 && count == 2) {
            base = (uint32_t)(data[0] << 8 | data[1]) << 4;
        } else if (type == 4 && count == 2) {
            base = (uint32_t)(data[0] << 8 | data[1]) << 16;
        }
    }
    fclose(file);
    ok = ok && low <= high;
    if (ok) {
        avr_loadcode(avr, image + low, high - low + 1, low);
    } else {
        fprintf(stderr, "iowrites: %s: not an Intel hex file for the flash of this MCU\n", path);
    }
    free(image);
    return ok;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: iowrites MCU FREQUENCY IMAGE.hex CYCLES\n");
        return 2;
    }
    avr_global_logger_set(NULL);
    avr_t *avr = avr_make_mcu_by_name(argv[1]);
    if (!avr) {
        fprintf(stderr, "iowrites: simavr knows no MCU %s\n", argv[1]);
        return 2;
    }
    avr_init(avr);
    avr->log = LOG_NONE;
    avr->frequency = (uint32_t)strtoul(argv[2], NULL, 0);
    avr->sleep = no_sleep;
    if (!load(avr, argv[3])) {
        return 2;
    }
    for (char uart = '0'; uart <= '3'; uart++) {
        uint32_t flags = 0;
        if (avr_ioctl(avr, AVR_IOCTL_UART_GET_FLAGS(uart), &flags) == 0) {
            flags &= ~(uint32_t)AVR_UART_FLAG_STDIO;
            avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS(uart), &flags);
        }
    }
    for (unsigned addr = 32; addr < avr->ioend && addr < 32 + MAX_IOs; addr++) {
        if (addr == R_SREG || addr == R_SPL || addr == R_SPH) {
            continue;
        }
        unsigned io = AVR_DATA_TO_IO(addr);
        chain[io].original = avr->io[io].w.c;
        chain[io].param = avr->io[io].w.param;
        avr->io[io].w.c = record_write;
        avr->io[io].w.param = &chain[io];
    }
    avr_cycle_count_t limit = (avr_cycle_count_t)strtoull(argv[4], NULL, 0);
    int state = cpu_Running;
    while (avr->cycle < limit && state != cpu_Done && state != cpu_Crashed) {
        state = avr_run(avr);
    }
    printf("end %s %llu\n", state == cpu_Done ? "done" : state == cpu_Crashed ? "crashed" : "limit",
           (unsigned long long)avr->cycle);
    avr_terminate(avr);
    return 0;
}
