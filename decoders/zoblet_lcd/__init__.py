##
## zoblet-dio's sigrok decoders. MIT License, as the rest of zoblet-dio.
##

'''
The bus of an HD44780 character LCD controller, as on zoblet-dio's LCD board:
data DB0-DB7, RS, E and, where it is recorded, R/W. The controller takes a
byte as E falls while R/W is low. In 4-bit mode (after a function set with
DL = 0) it takes DB7-DB4 twice per byte, the high half first.

Shows each instruction by name with its arguments, each character written
(with the character of the controller's ROM code A00 for it: the yen sign at
0x5C, arrows at 0x7E and 0x7F, katakana and symbols past 0x7F, and the
user-defined CGRAM characters at 0x00-0x0F), CGRAM data, and a warning on a
strobe that came before the previous instruction's execution time had passed
(37 us; 1.52 ms for clear display and return home; 4.1 ms after the first and
100 us after the second function set of a set-up sequence), which a busy
controller ignores. The record is taken to start with the controller in 8-bit
mode, as it is after power-on; the timing needs the record's sample rate.

On zoblet-dio's LCD board (CN1): DB0-DB7 = CN1_PA0-CN1_PA7, RS = CN1_PC5,
E = CN1_PC6, R/W = CN1_PC7.
'''

from .pd import Decoder
