! Writes the expected lines of the layouts of tavofit: the echo of the
! settings file, the observation echo block with its warning and error
! reports, and the records of the parameter estimates file, each with the
! format of the system and the values that tests/tavofit/layouts_test.cpp
! passes to the real routines. Run by tests/tools/fitlayouts/make-data.
program fitlayouts
  implicit none
  character(len=10) :: lbl1(10), lbl2(10), row1(10), row2(10)
  character(len=15) :: dash(10)
  character(len=9) :: stat(10)
  double precision :: scal(10), par(10), xm(8), y(8)
  integer :: n, k, i, counts(6)
  data lbl1 /'Dispersion', '  X-sect. ', ' Storage  ', ' Storage  ', 'M. Channel', &
             ' S. Zone  ', 'Accessible', ' Distrib. ', 'M. Channel', ' S. Zone  '/
  data lbl2 /'  Coeff.  ', '   Area   ', 'Zone Area ', '   Rate   ', 'Decay Rate', &
             'Decay Rate', ' Sediment ', '  Coeff.  ', 'Sorp. Rate', 'Sorp. Rate'/
  data scal /1.0d0, 1.0d-3, 0.0d0, 25.0d0, 123456.7d0, 1.0d-12, -2.5d0, 1.0d0, &
             9.87654321d99, 1.0d100/
  data par /1.98541d0, 0.500784d0, 9.94463d-4, -2.5d-12, 0.0d0, 123456.7d0, &
            1.0d100, 1.0d-100, 7.0d0, 0.3d0/
  data xm /0.08d0, 1234.5678d0, 123456.78901d0, 1234567.0d0, -5.0d0, 0.0d0, 10.0d0, 2.0d0/
  data y /4.20663d-7, 12.5d0, 3.0d0, 1.0d0, -1.0d-3, 0.0d0, 1.0d100, 9.99999d0/
  data counts /3, 6, 7, 8, 0, 10/
  dash = '---------------'

  ! settings echo: heading, records 1 to 7 and the "Model Parameters" table
  open (10, file='settings_echo.txt', status='replace')
  write (10, 1000)
  write (10, 1001) 1
  write (10, 1002) 3
  write (10, 1003) 50
  write (10, 1004) -1
  write (10, 1005) 0.5d0
  write (10, 1006) 1.0d-8
  write (10, 1007) 0.0d0
  do i = 1, 10
    if (mod(i, 3) == 1) then
      stat(i) = 'Estimated'
    else
      stat(i) = 'Fixed    '
    end if
  end do
  write (10, 1010) (stat(i), scal(i), i = 1, 10)
  close (10)

  ! the weight revision option rejected
  open (10, file='iweight_error.txt', status='replace')
  write (10, 1020) 2
  write (10, 1020) -1
  close (10)

  ! observation echo: steady heading, dynamic heading with a count above 999,
  ! observation lines, the warning of weights2
  open (10, file='observations_echo.txt', status='replace')
  write (10, 1030) 1, 8, 'Distance'
  do i = 1, 8
    write (10, 1031) xm(i), y(i)
  end do
  write (10, 1032) -3.25d0, 12.5d0
  write (10, 1030) 2, 1000, '  Time'
  write (10, 1030) 3, 0, '  Time'
  close (10)

  ! error4 and error5
  open (10, file='observation_errors.txt', status='replace')
  write (10, 1040) 20001, 20000
  write (10, 1040) 123456, 20000
  write (10, 1041) 0.005d0, 0.005d0
  write (10, 1042) 0.3d0, 0.25d0
  write (10, 1043) 0.1d0, 0.104d0
  write (10, 1044) 995.0d0, 990.0d0
  write (10, 1044) 1.5d10, -2.0d-3
  close (10)

  ! parameter estimates file: for 3, 6, 7, 8, 0 and 10 estimated parameters
  ! (parameters 1..n, except 1, 3, 4 for three), the heading before the fit
  ! with the label rows and dashes, one trace record, and the table after it
  open (10, file='estimates_file.txt', status='replace')
  do k = 1, 6
    n = counts(k)
    if (n == 3) then
      row1(1:3) = (/ lbl1(1), lbl1(3), lbl1(4) /)
      row2(1:3) = (/ lbl2(1), lbl2(3), lbl2(4) /)
    else
      row1(1:n) = lbl1(1:n)
      row2(1:n) = lbl2(1:n)
    end if
    write (10, 1050) k
    write (10, 1051) (row1(i), i = 1, n)
    write (10, 1051) (row2(i), i = 1, n)
    write (10, 1052) (dash(i), i = 1, n)
    write (10, 1053) (par(i), i = 1, n)
    write (10, 1054) 100 * k
    write (10, 1051) (row1(i), i = 1, n)
    write (10, 1051) (row2(i), i = 1, n)
    write (10, 1052) (dash(i), i = 1, n)
    write (10, 1053) (par(i), i = 1, n)
  end do
  close (10)

  ! the line of the engine report file before each fit
  open (10, file='report_line.txt', status='replace')
  write (10, 1060) 1
  write (10, 1060) 1000
  close (10)

1000 format (//,10X,'STARPAC Input Parameters',/,10X,24('-'))
1001 format (10X,'Weight Revision Option                 :   ',I5)
1002 format (10X,'Variance/Covariance Option, IVAPRX     :   ',I5)
1003 format (10X,'Maximum Number of Iterations, MIT      :   ',I5)
1004 format (10X,'STARPAC Print Option, NPRT             :   ',I5)
1005 format (10X,'Maximum Scaled Change, DELTA           : ',1PE13.5)
1006 format (10X,'Convergence Test Stopping Value, STOPP : ',1PE13.5)
1007 format (10X,'Convergence Test Stopping Value, STOPSS: ',1PE13.5)
1010 format (1P,//,10X,'Model Parameters',//,10X,'Parameter',32X,'Status',13X,'SCALE',/,10X, &
  68('-'),/,10X,'Dispersion Coefficient',19X,A9,5X,E13.5,/,10X, &
  'Main Channel Cross-Sectional Area',8X,A9,5X,E13.5,/,10X,'Storage Zone Area',24X,A9,5X, &
  E13.5,/,10X,'Storage Zone Exchange Coefficient',8X,A9,5X,E13.5,/,10X, &
  'Main Channel First-Order Decay Rate',6X,A9,5X,E13.5,/,10X, &
  'Storage Zone First-Order Decay Rate',6X,A9,5X,E13.5,/,10X, &
  'Accessible Sediment/Volume Water',9X,A9,5X,E13.5,/,10X,'Distribution Coefficient',17X, &
  A9,5X,E13.5,/,10X,'Main Channel Sorption Rate Coefficient',3X,A9,5X,E13.5,/,10X, &
  'Storage Zone Sorption Rate Coefficient',3X,A9,5X,E13.5)
1020 format (//,2X,'Error: The Weight Revision Option must equal 0 ','or 1.',//,2X, &
  'Weight Revision Option specified ','(IWEIGHT) : ',I5,//)
1030 format (//,10X,'Observed Concentration Data, Reach #',I3,/,10X,39('-'),/,10X, &
  'Number of Observations:',I3,//,12X,A8,5X,'Concentration',/,10X,40('-'))
1031 format (8X,F11.4,5X,1PE11.4)
1032 format (//,10X,'WARNING: Distance Specified (',F14.5,')',/,10X, &
  'is less than distance of the first segment.',//,10X,'Distance set to ',F14.5,/)
1040 format (//,2X,'Error: The number of observations exceeds the maximum.',//,2X, &
  'Decrease the number of observations or increase the maximum.',/,2X, &
  'To increase the allowable number of observations, change',/,2X, &
  'MAXOBS and recompile.',//,10X,'Number of Observations Specified  : ',I5,/,10X, &
  'Maximum number allowed (MAXOBS)   : ',I5,//)
1041 format (//,2X,'Error:',//,2X,'The time of the first observation must be greater than ', &
  'the simulation',/,2X,'start time plus the timestep.',//,2X, &
  'Time of First Observation           : ',D16.8,/,2X, &
  'Simulation Start Time plus Timestep : ',D16.8,//)
1042 format (//,2X,'Error:',//,2X,'Observations must be entered in order of ascending time',//,2X, &
  'Time of Observation I-1 : ',D16.8,/,2X,'Time of Observation I   : ',D16.8,//)
1043 format (//,2X,'Error:',//,2X,'The time between successive observations must be ', &
  'greater than the timestep.',//,2X,'Time of Observation I-1 : ',D16.8,/,2X, &
  'Time of Observation I   : ',D16.8,//)
1044 format (//,2X,'Error:',//,2X,'The distance specified exceeds the length of the stream.',//,2X, &
  'Distance Specified  : ',D16.8,/,2X,'End of Stream       : ',D16.8,//)
1050 format (///,2X,'Parameter Estimation, Reach #',I3,/,2X,32('-'),/)
1051 format (2X,10(1X,A10,3X))
1052 format (2X,10(A15))
1053 format (1P,6(E13.5,1X))
1054 format (//,2X,'Estimated Parameters, Reach #',I3,/,2X,32('-'),/)
1060 format (/////,5X,'STARPAC output for Reach #',I3,///)
end program fitlayouts
