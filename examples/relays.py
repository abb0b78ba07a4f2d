from comedi import comedi  # Debian's python3-comedilib: lights relays K2, K4, K5 and K7 on CN1
card = comedi.comedi_open("/dev/comedi0")
comedi.comedi_dio_config(card, 0, 0, comedi.COMEDI_OUTPUT)  # PA0 turns all of port A
for channel in range(8):
    comedi.comedi_dio_write(card, 0, channel, (0x5a >> channel) & 1)
