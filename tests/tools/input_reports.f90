! Writes the expected console text of every fatal input report of the
! parameter and flow readers (tests/input/data/reports/NAME.txt), with the
! layouts the readers use and the values that the rows of
! tests/input/reports_test.cpp lead to.
! Run from the top of the checkout (tests/tools/make-golden does):
!   gfortran -ffree-line-length-none -o /tmp/ir tests/tools/input_reports.f90 && /tmp/ir
program input_reports
  implicit none
  character(len=*), parameter :: dir = 'tests/input/data/reports/'
  character(len=*), parameter :: notice = '  **** Fatal Input Error, See file echo.out ****'
  character(len=*), parameter :: never = "(//,2X,'Error: A time must lie closer to zero than 9.99E+101 hours,',/,2X,'the time that stands for never in the change schedule.',//,2X,A,' [hr] : ',1PE16.8,//)"
  character(len=*), parameter :: area = "(//,2X,'Error: The main-channel area must be greater than zero.',//,2X,'Flow File Line           : ',I5,/,2X,A,' : ',I5,/,2X,'Area Specified           : ',1PE16.8,//)"

  ! the reports of the hostile inputs
  call start('one_flowloc')
  write(10, "(//,2X,'Error:',//,2X,'The last flow location must be at (or below) the ','downstream boundary.',//,2X,'Last Flow Location {FLOWLOC()}       : ',1PE16.8,/,2X,'Distance at the Downstream Boundary  : ',1PE16.8,//)") 0.0d0, 62.5d0
  call error2_notice()

  call start('no_flowloc')
  write(10, "(//,2X,'Error: An unsteady flow file must give at least 2 flow locations.',//,10X,'Number of Flow Locations Specified : ',I5,//)") 0
  call free_notice()

  call start('negative_prints')
  write(10, "(//,2X,'Error: The number of print locations must not be negative.',//,10X,'Number of Print Locations Specified : ',I5,//)") -1
  call free_notice()

  call start('tfinal_never')
  write(10, never) 'Ending Time {TFINAL}         ', 9.99d101
  call free_notice()

  call start('tstart_before_never')
  write(10, never) 'Starting Time {TSTART}       ', -1.0d102
  call free_notice()

  call start('ustime_never')
  write(10, never) 'Begin Time of Condition 2 {USTIME}', 1.0d102
  call free_notice()

  call start('segment_length_tiny')
  write(10, "(//,2X,'Error: The segment length of a reach lies outside the range',/,2X,'that the grid factors can hold.',//,10X,'Reach Number           : ',I5,/,10X,'Segment Length [L]     : ',1PE16.8,/,10X,'Allowed Range      [L] : ',1PE9.2,' to ',1PE9.2,//)") 1, 1.0d-300/4, 1.0d-100, 1.0d100
  call free_notice()

  call start('centres_not_increasing')
  write(10, "(//,2X,'Error: The distances of the segment centres do not increase:',/,2X,'the starting distance is too large for the segment lengths.',//,2X,'Starting Distance {XSTART}             : ',1PE16.8,/,2X,'Segment Number                         : ',I5,/,2X,'Segment Length                         : ',1PE16.8,//)") 1.0d20, 1, 10.0d0
  call free_notice()

  call start('zero_area_steady')
  write(10, area) 3, 'Reach Number            ', 1, 0.0d0
  call free_notice()

  call start('negative_area_unsteady')
  write(10, area) 8, 'Flow Location Number    ', 2, -1.0d0
  call free_notice()

  call start('flux_subnormal_qstart')
  write(10, "(//,2X,'Error: For IBOUND=2, the flow at the upstream boundary is too small:',/,2X,'the mass fluxes divided by it are not finite numbers.',//,2X,'Flowrate at Upstream Boundary : ',1PE16.8,/,2X,'Mass Flux {USBC}              : ',1PE16.8,//)") 1.0d-320, 1.0d0
  call free_notice()

  call start('segment_flow_overflows')
  write(10, "(//,2X,'Error: The channel flow of a segment is not a finite number:',/,2X,'the flows of the flow file are too large.',//,2X,'Segment Number : ',I5,//)") 1
  call free_notice()

  ! the reports of the readers
  call start('first_flowloc_not_xstart')
  write(10, "(//,2X,'Error:',//,2X,'The first flow location must be equal to the distance at',/,2X,'the upstream boundary.',//,2X,'First Flow Location {FLOWLOC(1)}            : ',1PE16.8,/,2X,'Distance at the Upstream Boundary {XSTART}  : ',1PE16.8,//)") 1.0d0, 0.0d0
  call error2_notice()

  call start('flow_not_ascending')
  write(10, "(//,2X,'Error:',//,2X,'The flow locations must be entered in ascending order.',//,2X,'Flow Location J-1 {FLOWLOC(J-1)}  : ',1PE16.8,/,2X,'Flow Location J   {FLOWLOC(J)}    : ',1PE16.8,//)") 80.0d0, 40.0d0
  call error2_notice()

  call start('flowlocs_past_line')
  write(10, "(//,2X,'Error: The number of flow locations exceeds the number of values',/,2X,'that fit on one 500-column input line.',//,10X,'Number of Flow Locations Specified : ',I5,/,10X,'Maximum number per line            : ',I5,//)") 39, 38
  call free_notice()

  call start('flux_zero_qstart')
  write(10, "(//,2X,'Error: For IBOUND=2, the flow at the upstream boundary must not',/,2X,'be zero: the mass fluxes are divided by it.',//,2X,'Flowrate at Upstream Boundary {QSTART} : ',1PE16.8,//)") 0.0d0
  call free_notice()

  call start('ibound3_last_time_short')
  write(10, "(//,2X,'Error:',//,2X,'For IBOUND=3, the time of the last boundary condition ',/,2X,'must be greater than or equal to the simulation end time.',//,2X,'Time of Last Boundary Condition {USTIME(NBOUND)} : ',1PE16.8,/,2X,'Simulation End Time {TFINAL}                     : ',1PE16.8,//)") 3.0d0, 4.0d0
  call error2_notice()

  call start('ibound3_not_ascending')
  write(10, "(//,2X,'Error:',//,2X,'For IBOUND=3, the boundary condition times must ascend.',//,2X,'Boundary Condition Number {J}       : ',I5,/,2X,'Time of Condition J-1 {USTIME(J-1)} : ',1PE16.8,/,2X,'Time of Condition J   {USTIME(J)}   : ',1PE16.8,//)") 3, 2.0d0, 2.0d0
  call free_notice()

  call start('ibound_4')
  write(10, "(//,2X,'Error: The Boundary Condition Option must equal 1,',' 2 or 3.',//,2X,'Boundary Condition Option specified ','(IBOUND) : ',I5,//)") 4
  call free_notice()

  call start('idecay_2')
  write(10, "(//,2X,'Error: The Decay Option must equal 0 or 1.',//,2X,'Decay Option specified (IDECAY) : ',I5,//)") 2
  call free_notice()

  call start('iopt_2')
  write(10, "(//,2X,'Error: The Interpolation Option must equal 0 or 1.',//,2X,'Interpolation Option specified (IOPT) : ',I5,//)") 2
  call free_notice()

  call start('isorb_minus1')
  write(10, "(//,2X,'Error: The Sorption Option must equal 0 or 1.',//,2X,'Sorption Option specified (ISORB) : ',I5,//)") -1
  call free_notice()

  call start('last_flowloc_short')
  write(10, "(//,2X,'Error:',//,2X,'The last flow location must be at (or below) the ','downstream boundary.',//,2X,'Last Flow Location {FLOWLOC()}       : ',1PE16.8,/,2X,'Distance at the Downstream Boundary  : ',1PE16.8,//)") 60.0d0, 62.5d0
  call error2_notice()

  call start('no_condition')
  write(10, "(//,2X,'Error: At least 1 upstream boundary condition must be given.',//,10X,'Number of Conditions Specified : ',I5,//)") 0
  call free_notice()

  call start('no_reach')
  write(10, "(//,2X,'Error: The number of reaches must be at least 1.',//,10X,'Number of Reaches Specified : ',I5,//)") 0
  call free_notice()

  call start('no_solute')
  write(10, "(//,2X,'Error: The number of solutes must be at least 1.',//,10X,'Number of Solutes Specified : ',I5,//)") 0
  call free_notice()

  call start('nstep_out_of_range')
  write(10, "(//,2X,'Error: The print interval divided by the time step lies outside',/,2X,'the range of a 32-bit integer.',//,2X,'Requested Print Interval {PSTEP} : ',1PE16.8,/,2X,'Integration Time Step {TSTEP}    : ',1PE16.8,//)") 1.0d10, 1.0d0
  call free_notice()

  call start('print_beyond_stream')
  write(10, "(//,2X,'Error:',//,2X,'The print location specified exceeds the length of the stream.',//,2X,'Print Location Specified  : ',1PE16.8,/,2X,'End of Stream             : ',1PE16.8,//)") 70.0d0, 62.5d0
  call error2_notice()

  call start('prtopt_3')
  write(10, "(//,2X,'Error: The Print Option must equal 1 or 2.',//,2X,'Print Option specified (PRTOPT) : ',I5,//)") 3
  call free_notice()

  call start('reach_length_zero')
  write(10, "(//,2X,'Error: The length of a reach must be greater than zero.',//,10X,'Reach Number           : ',I5,/,10X,'Reach Length Specified : ',1PE16.8,//)") 2, 0.0d0
  call free_notice()

  call start('reach_without_segment')
  write(10, "(//,2X,'Error: Every reach must hold at least 1 segment.',//,10X,'Reach Number                 : ',I5,/,10X,'Number of Segments Specified : ',I5,//)") 2, 0
  call free_notice()

  call start('single_segment')
  write(10, "(//,2X,'Error: The stream must hold at least 2 segments.',//,10X,'Number of Segments Specified : ',I5,//)") 1
  call free_notice()

  call start('tavofit_two_solutes')
  write(10, "(//,2X,'Error: The number of solutes specified exceeds the ','maximum.',//,2X,'Decrease the number of solutes or increase the maximum.',/,2X,'To increase the allowable number of solutes, change',/,2X,'MAXSOLUTE and recompile.',//,10X,'Number of Solutes Specified        : ',I5,/,10X,'Maximum number allowed (MAXSOLUTE) : ',I5,//)") 2, 1
  call free_notice()

  call start('too_many_bounds')
  write(10, "(//,2X,'Error: The number of upstream boundary conditions specified',/,9X,'exceeds the maximum.',//,2X,'Decrease the number of boundary conditions or increase the',/,2X,'maximum.  To increase the allowable number of conditions,',/,2X,'change MAXBOUND and recompile.',//,10X,'Number of Conditions Specified  : ',I5,/,10X,'Maximum number allowed (MAXBOUND) : ',I5,//)") 20001, 20000
  call free_notice()

  call start('too_many_flowlocs')
  write(10, "(//,2X,'Error: The number of flow locations specified exceeds the ','maximum.',//,2X,'Decrease the number of flow locations or increase the maximum.',/,2X,'To increase the allowable number of flow locations, change',/,2X,'MAXFLOWLOC and recompile.',//,10X,'Number of Flow Locations Specified  : ',I5,/,10X,'Maximum number allowed (MAXFLOWLOC) : ',I5,//)") 1001, 1000
  call free_notice()

  call start('too_many_prints')
  write(10, "(//,2X,'Error: The number of print locations specified exceeds the ','maximum.',//,2X,'Decrease the number of print locations or increase the maximum',/,2X,'To increase the allowable number of print locations, change',/,2X,'MAXPRINT and recompile.',//,10X,'Number of Print Locations Specified : ',I5,/,10X,'Maximum number allowed (MAXPRINT)   : ',I5,//)") 1001, 1000
  call free_notice()

  call start('too_many_reaches')
  write(10, "(//,2X,'Error: The number of reaches specified exceeds the maximum.',//,2X,'Decrease the number of reaches or increase the maximum.',/,2X,'To increase the allowable number of reaches, change MAXREACH',/,2X,'and recompile.',//,10X,'Number of Reaches Specified       : ',I5,/,10X,'Maximum number allowed (MAXREACH) : ',I5,//)") 1001, 1000
  call free_notice()

  call start('too_many_segments')
  write(10, "(//,2X,'Error: The total number of segments exceeds the maximum.',//,2X,'Decrease the number of segments or increase the maximum.  To',/,2X,'increase the allowable number of segments, change MAXSEG ','and recompile.',//,10X,'Number of Segments Specified    : ',I5,/,10X,'Maximum number allowed (MAXSEG) : ',I5,//)") 60000, 50000
  call free_notice()

  call start('too_many_solutes')
  write(10, "(//,2X,'Error: The number of solutes specified exceeds the ','maximum.',//,2X,'Decrease the number of solutes or increase the maximum.',/,2X,'To increase the allowable number of solutes, change',/,2X,'MAXSOLUTE and recompile.',//,10X,'Number of Solutes Specified        : ',I5,/,10X,'Maximum number allowed (MAXSOLUTE) : ',I5,//)") 4, 3
  call free_notice()

  call start('zero_storage_area')
  write(10, "(//,2X,'Error: The storage area specified must be greater than zero.',//,2X,'Storage Area Specified: ',1PE16.8,//)") 0.0d0
  call error2_notice()

contains

  subroutine start(name)
    character(len=*), intent(in) :: name
    open(10, file=dir//name//'.txt', status='replace', action='write')
  end subroutine

  ! error, error3 and the other reports write the notice in free form: one
  ! blank, then the text.
  subroutine free_notice()
    write(10, *) notice
    close(10)
  end subroutine

  ! error2 writes the notice through a layout, with two blank lines after it.
  subroutine error2_notice()
    write(10, "(2X,'**** Fatal Input Error, See file echo.out ****',//)")
    close(10)
  end subroutine

end program
