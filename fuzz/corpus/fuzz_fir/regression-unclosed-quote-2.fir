FIRE SETTINGS
Description = "Camp fire: flames, smoke, a crackle and a blinking glow"
Particles = 3
RenderOrdme = 1e9

Sound = "Crackle"
SustainSoundFile = "Sound\Crackle.werBias = 0.5

System = "FIRE SETTINGS
DescrFIRE SETTINGS
Description = "Test: forked lightning striking threinope ts"
FIRE SETTINGS
Desc3
TextureFrames = 9
TextureFrameSpFlames"
Texture = "Particles\Flame.tga"
Blending = "Lig2"
TexturesPerRow =FIRE SETTINGS
AirTrail =  ",