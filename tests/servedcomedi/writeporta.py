"""Makes CN1.PA an output and writes 0x5a to it through Debian's binding of comedilib, as a
program does on a real card of two 8255s (subdevice 0 is CN1's chip), and prints the port as it
reads back."""

import sys

from comedi import comedi

DEVICE = "/dev/comedi0"
CN1 = 0
PA0 = 0

device = comedi.comedi_open(DEVICE)
if device is None:
    comedi.comedi_perror(DEVICE)
    sys.exit(1)
if comedi.comedi_dio_config(device, CN1, PA0, comedi.COMEDI_OUTPUT) < 0:
    comedi.comedi_perror("comedi_dio_config")
    sys.exit(1)
result, lines = comedi.comedi_dio_bitfield2(device, CN1, 0xFF, 0x5A, PA0)
if result < 0:
    comedi.comedi_perror("comedi_dio_bitfield2")
    sys.exit(1)
print(hex(lines & 0xFF))
comedi.comedi_close(device)
