/* Lights relays K2, K4, K5 and K7 of the 16-relay board on CN1: port A of the first 8255. */
#include <comedilib.h>

int main(void)
{
    comedi_t *card = comedi_open("/dev/comedi0");
    unsigned int relays = 0x5a;
    if (!card || comedi_dio_config(card, 0, 0, COMEDI_OUTPUT) < 0 /* PA0 turns all of port A */
        || comedi_dio_bitfield2(card, 0, 0xff, &relays, 0) < 0) {
        comedi_perror("relays");
        return 1;
    }
    return comedi_close(card);
}
