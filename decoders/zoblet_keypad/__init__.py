##
## zoblet-dio's sigrok decoders. MIT License, as the rest of zoblet-dio.
##

'''
The scan of zoblet-dio's 24-key matrix keypad: the scanning program drives one
column line high at a time and reads the row lines; a held key connects its
row to its column. From the row lines that are high while one column is
driven, taken as the program drives the next column (when it has read them),
this shows which keys are down, by their legends: each scan of a column, each
key going down and coming up, and how long each key was held. Two columns
driven at once cannot tell their keys apart, and are warned of.

On the keypad board (CN1): rows R0-R4 = CN1_PA0-CN1_PA4, columns C0-C4 =
CN1_PB0-CN1_PB4.
'''

from .pd import Decoder
